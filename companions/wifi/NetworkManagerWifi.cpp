// The real machine through NetworkManager (libnm).
//
// - A wireless adapter is a Wi-Fi device; it can host when it has the access-point capability,
//   and its radio is on when wireless is enabled both in software and by the hardware switch.
// - The connections are the active connections. Wired ones carry their profile's UUID as GUID.
//   A wireless connection carries its adapter's GUID, as the adapter is the connection here, so
//   the program's rule "never share a wireless adapter" holds for it.
// - The hotspot is the profile "TesselWiFi": an access point with WPA2 and shared IPv4 (NAT and
//   DHCP by NetworkManager), on the first adapter that can host. Starting updates or adds that
//   profile and activates it; stopping deactivates it. Its UUID is the hosted network's GUID.
//
// libnm binds a client to the main context it was made on. Each call here makes a client on a
// fresh context of its own, pushed as the thread's default for the call, and runs that context
// until its answers are in; the library serialises the calls. No state outlives a call.
#include <cstring>
#include <functional>
#include <optional>

#include <NetworkManager.h>

#include "WifiBackend.h"

namespace tessel::wifi {
namespace {

constexpr const char* kHotspotId = "TesselWiFi";
constexpr guint kReplyTimeoutMs = 10000;
constexpr guint kActivationTimeoutMs = 30000;

// A GUID made from a text: the first 16 bytes of its SHA-1, marked as a name-based UUID.
Guid NameGuid(const std::string& name) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(name.data()), static_cast<gssize>(name.size()));
    guint8 digest[20];
    gsize length = sizeof(digest);
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    Guid guid{};
    std::memcpy(guid.data(), digest, guid.size());
    guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x50);
    guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);
    return guid;
}

Guid DeviceGuid(NMDevice* device) {
    const char* iface = nm_device_get_iface(device);
    return NameGuid(std::string("wlan:") + (iface ? iface : ""));
}

std::string DeviceText(NMDevice* device) {
    if (device == nullptr) return {};
    if (const char* description = nm_device_get_description(device); description && *description) return description;
    const char* iface = nm_device_get_iface(device);
    return iface ? iface : "";
}

std::int32_t MediaTypeOf(const char* type) {
    if (type == nullptr) return 0;
    const std::string_view kind(type);
    if (kind == NM_SETTING_WIRED_SETTING_NAME || kind == NM_SETTING_WIRELESS_SETTING_NAME) return kMediaLan;
    if (kind == NM_SETTING_VPN_SETTING_NAME || kind == NM_SETTING_WIREGUARD_SETTING_NAME ||
        kind == NM_SETTING_TUN_SETTING_NAME || kind == NM_SETTING_IP_TUNNEL_SETTING_NAME) {
        return kMediaTunnel;
    }
    if (kind == NM_SETTING_PPPOE_SETTING_NAME) return kMediaPppoe;
    if (kind == NM_SETTING_BRIDGE_SETTING_NAME) return kMediaBridge;
    return 0;
}

std::int32_t StatusOf(NMActiveConnectionState state) {
    switch (state) {
        case NM_ACTIVE_CONNECTION_STATE_ACTIVATING:
            return 1;
        case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
            return kNetConConnected;
        case NM_ACTIVE_CONNECTION_STATE_DEACTIVATING:
            return 3;
        default:
            return 0;
    }
}

// One call's context and client.
class Call {
public:
    Call() : m_context(g_main_context_new()) {
        g_main_context_push_thread_default(m_context);
        // A connection of the call's own rather than the process's shared system bus: it is
        // closed with the call, and a bus that goes away never ends the process (the shared one
        // exits the process when its bus closes).
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (address) {
            m_bus = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        if (m_bus) {
            g_dbus_connection_set_exit_on_close(m_bus, FALSE);
            m_client = static_cast<NMClient*>(
                g_initable_new(NM_TYPE_CLIENT, nullptr, &error, NM_CLIENT_DBUS_CONNECTION, m_bus, nullptr));
        }
        if (error) g_error_free(error);
    }

    ~Call() {
        if (m_client) {
            // The client's last D-Bus answers belong to this context: run it until the client
            // lets go of it, so no callback of it is left behind.
            GObject* watcher = nm_client_get_context_busy_watcher(m_client);
            gpointer alive = watcher;
            g_object_add_weak_pointer(watcher, &alive);
            g_object_unref(m_client);
            RunUntil([&] { return alive == nullptr; }, kReplyTimeoutMs);
            if (alive) g_object_remove_weak_pointer(static_cast<GObject*>(alive), &alive);
        }
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    NMClient* Client() const { return m_client && nm_client_get_nm_running(m_client) ? m_client : nullptr; }

    // Runs the context until `done` holds or `timeoutMs` passed; false on time-out.
    bool RunUntil(const std::function<bool()>& done, guint timeoutMs) {
        bool expired = false;
        GSource* timer = g_timeout_source_new(timeoutMs);
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &expired, nullptr);
        g_source_attach(timer, m_context);
        while (!done() && !expired) g_main_context_iteration(m_context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        return done();
    }

    // The result of an asynchronous call, once it is in; null on time-out. Unref it after use.
    GAsyncResult* Await(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
        GAsyncResult* result = nullptr;
        start([](GObject*, GAsyncResult* answer,
                 gpointer data) { *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(answer)); },
              &result);
        RunUntil([&] { return result != nullptr; }, kReplyTimeoutMs);
        return result;
    }

private:
    GMainContext* m_context;
    GDBusConnection* m_bus = nullptr;
    NMClient* m_client = nullptr;
};

NMRemoteConnection* HotspotProfile(NMClient* client) {
    const GPtrArray* connections = nm_client_get_connections(client);
    for (guint i = 0; i < connections->len; ++i) {
        auto* connection = NM_REMOTE_CONNECTION(connections->pdata[i]);
        const char* id = nm_connection_get_id(NM_CONNECTION(connection));
        if (id && std::strcmp(id, kHotspotId) == 0) return connection;
    }
    return nullptr;
}

NMActiveConnection* ActiveHotspot(NMClient* client, const char* uuid) {
    const GPtrArray* active = nm_client_get_active_connections(client);
    for (guint i = 0; i < active->len; ++i) {
        auto* connection = NM_ACTIVE_CONNECTION(active->pdata[i]);
        const char* id = nm_active_connection_get_uuid(connection);
        if (uuid && id && std::strcmp(id, uuid) == 0) return connection;
    }
    return nullptr;
}

std::string SsidOf(NMConnection* connection) {
    NMSettingWireless* wireless = nm_connection_get_setting_wireless(connection);
    GBytes* ssid = wireless ? nm_setting_wireless_get_ssid(wireless) : nullptr;
    if (ssid == nullptr) return {};
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(ssid, &size));
    return {bytes, size};
}

// The profile's key, asked of NetworkManager (secrets are not part of the cached profile).
std::string KeyOf(Call& call, NMRemoteConnection* profile) {
    GAsyncResult* result = call.Await([&](GAsyncReadyCallback done, gpointer data) {
        nm_remote_connection_get_secrets_async(profile, NM_SETTING_WIRELESS_SECURITY_SETTING_NAME, nullptr, done, data);
    });
    if (result == nullptr) return {};
    GError* error = nullptr;
    GVariant* secrets = nm_remote_connection_get_secrets_finish(profile, result, &error);
    g_object_unref(result);
    std::string key;
    if (secrets) {
        NMConnection* copy = nm_simple_connection_new_clone(NM_CONNECTION(profile));
        if (nm_connection_update_secrets(copy, NM_SETTING_WIRELESS_SECURITY_SETTING_NAME, secrets, nullptr)) {
            NMSettingWirelessSecurity* security = nm_connection_get_setting_wireless_security(copy);
            if (const char* psk = security ? nm_setting_wireless_security_get_psk(security) : nullptr) key = psk;
        }
        g_object_unref(copy);
        g_variant_unref(secrets);
    }
    if (error) g_error_free(error);
    return key;
}

WifiSnapshot Snapshot(Call& call, NMClient* client) {
    WifiSnapshot snapshot;
    const bool radioOn = nm_client_wireless_get_enabled(client) && nm_client_wireless_hardware_get_enabled(client);
    const GPtrArray* devices = nm_client_get_devices(client);
    for (guint i = 0; i < devices->len; ++i) {
        auto* device = NM_DEVICE(devices->pdata[i]);
        if (!NM_IS_DEVICE_WIFI(device)) continue;
        const auto capabilities = nm_device_wifi_get_capabilities(NM_DEVICE_WIFI(device));
        snapshot.interfaces.push_back({DeviceGuid(device), DeviceText(device),
                                       nm_device_get_state(device) == NM_DEVICE_STATE_ACTIVATED, radioOn,
                                       (capabilities & NM_WIFI_DEVICE_CAP_AP) != 0});
    }

    if (NMRemoteConnection* profile = HotspotProfile(client)) {
        HostedNetwork& hosted = snapshot.hosted;
        const char* uuid = nm_connection_get_uuid(NM_CONNECTION(profile));
        hosted.guid = ParseGuid(uuid ? uuid : "").value_or(Guid{});
        NMActiveConnection* active = ActiveHotspot(client, uuid);
        hosted.running = active && nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
        hosted.name = SsidOf(NM_CONNECTION(profile));
        hosted.key = KeyOf(call, profile);
    }

    const GPtrArray* active = nm_client_get_active_connections(client);
    for (guint i = 0; i < active->len; ++i) {
        auto* connection = NM_ACTIVE_CONNECTION(active->pdata[i]);
        const GPtrArray* carriers = nm_active_connection_get_devices(connection);
        NMDevice* device = carriers && carriers->len > 0 ? NM_DEVICE(carriers->pdata[0]) : nullptr;
        const char* type = nm_active_connection_get_connection_type(connection);
        const char* uuid = nm_active_connection_get_uuid(connection);
        const char* id = nm_active_connection_get_id(connection);
        NetConnection record;
        record.guid =
            device && NM_IS_DEVICE_WIFI(device) ? DeviceGuid(device) : ParseGuid(uuid ? uuid : "").value_or(Guid{});
        record.name = id ? id : "";
        record.device = DeviceText(device);
        record.status = StatusOf(nm_active_connection_get_state(connection));
        record.mediaType = MediaTypeOf(type);
        snapshot.connections.push_back(std::move(record));
    }
    return snapshot;
}

NMDevice* HostingDevice(NMClient* client) {
    const GPtrArray* devices = nm_client_get_devices(client);
    for (guint i = 0; i < devices->len; ++i) {
        auto* device = NM_DEVICE(devices->pdata[i]);
        if (NM_IS_DEVICE_WIFI(device) &&
            (nm_device_wifi_get_capabilities(NM_DEVICE_WIFI(device)) & NM_WIFI_DEVICE_CAP_AP) != 0) {
            return device;
        }
    }
    return nullptr;
}

// The hotspot profile for `device`: an access point named `name` with WPA2 key `key`, sharing
// this machine's connections over IPv4.
NMConnection* HotspotConnection(NMDevice* device, const std::string& name, const std::string& key, const char* uuid) {
    NMConnection* connection = nm_simple_connection_new();
    auto* general = NM_SETTING_CONNECTION(nm_setting_connection_new());
    gchar* fresh = uuid ? nullptr : nm_utils_uuid_generate();
    g_object_set(general, NM_SETTING_CONNECTION_ID, kHotspotId, NM_SETTING_CONNECTION_UUID, uuid ? uuid : fresh,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME, NM_SETTING_CONNECTION_AUTOCONNECT, FALSE,
                 NM_SETTING_CONNECTION_INTERFACE_NAME, nm_device_get_iface(device), nullptr);
    g_free(fresh);
    nm_connection_add_setting(connection, NM_SETTING(general));

    auto* wireless = NM_SETTING_WIRELESS(nm_setting_wireless_new());
    GBytes* ssid = g_bytes_new(name.data(), name.size());
    g_object_set(wireless, NM_SETTING_WIRELESS_SSID, ssid, NM_SETTING_WIRELESS_MODE, NM_SETTING_WIRELESS_MODE_AP,
                 nullptr);
    g_bytes_unref(ssid);
    nm_connection_add_setting(connection, NM_SETTING(wireless));

    auto* security = NM_SETTING_WIRELESS_SECURITY(nm_setting_wireless_security_new());
    g_object_set(security, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "wpa-psk", NM_SETTING_WIRELESS_SECURITY_PSK,
                 key.c_str(), nullptr);
    nm_setting_wireless_security_add_proto(security, "rsn");
    nm_setting_wireless_security_add_pairwise(security, "ccmp");
    nm_setting_wireless_security_add_group(security, "ccmp");
    nm_connection_add_setting(connection, NM_SETTING(security));

    auto* ipv4 = nm_setting_ip4_config_new();
    g_object_set(ipv4, NM_SETTING_IP_CONFIG_METHOD, NM_SETTING_IP4_CONFIG_METHOD_SHARED, nullptr);
    nm_connection_add_setting(connection, ipv4);
    auto* ipv6 = nm_setting_ip6_config_new();
    g_object_set(ipv6, NM_SETTING_IP_CONFIG_METHOD, NM_SETTING_IP6_CONFIG_METHOD_IGNORE, nullptr);
    nm_connection_add_setting(connection, ipv6);
    return connection;
}

// Stores the hotspot profile (a new one, or the existing one changed); the stored profile or null.
NMRemoteConnection* StoreProfile(Call& call, NMClient* client, NMConnection* wanted, NMRemoteConnection* existing) {
    GVariant* settings = nm_connection_to_dbus(wanted, NM_CONNECTION_SERIALIZE_ALL);
    GError* error = nullptr;
    NMRemoteConnection* stored = nullptr;
    if (existing) {
        GAsyncResult* result = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            nm_remote_connection_update2(existing, settings, NM_SETTINGS_UPDATE2_FLAG_TO_DISK, nullptr, nullptr, done,
                                         data);
        });
        if (result) {
            if (GVariant* reply = nm_remote_connection_update2_finish(existing, result, &error)) {
                g_variant_unref(reply);
                stored = existing;
            }
            g_object_unref(result);
        }
    } else {
        GAsyncResult* result = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            nm_client_add_connection2(client, settings, NM_SETTINGS_ADD_CONNECTION2_FLAG_TO_DISK, nullptr, TRUE,
                                      nullptr, done, data);
        });
        if (result) {
            stored = nm_client_add_connection2_finish(client, result, nullptr, &error);
            g_object_unref(result);
            // The client owns its cached profiles; the reference handed out here is not needed.
            if (stored) g_object_unref(stored);
        }
    }
    if (error) g_error_free(error);
    return stored;
}

class NetworkManagerWifi final : public WifiBackend {
public:
    WifiSnapshot Read() override {
        Call call;
        NMClient* client = call.Client();
        return client ? Snapshot(call, client) : WifiSnapshot{};
    }

    bool Start(const std::string& name, const std::string& key, const Guid& connection) override {
        Call call;
        NMClient* client = call.Client();
        if (client == nullptr) return false;
        const WifiSnapshot now = Snapshot(call, client);
        bool shared = false;
        for (const NetConnection& candidate : now.connections) {
            shared = shared || (candidate.guid == connection && candidate.status == kNetConConnected);
        }
        NMDevice* device = HostingDevice(client);
        if (!shared || device == nullptr) return false;

        NMRemoteConnection* existing = HotspotProfile(client);
        NMConnection* wanted =
            HotspotConnection(device, name, key, existing ? nm_connection_get_uuid(NM_CONNECTION(existing)) : nullptr);
        NMRemoteConnection* profile = StoreProfile(call, client, wanted, existing);
        g_object_unref(wanted);
        if (profile == nullptr) return false;

        GAsyncResult* result = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            nm_client_activate_connection_async(client, NM_CONNECTION(profile), device, nullptr, nullptr, done, data);
        });
        if (result == nullptr) return false;
        GError* error = nullptr;
        NMActiveConnection* active = nm_client_activate_connection_finish(client, result, &error);
        g_object_unref(result);
        if (error) g_error_free(error);
        if (active == nullptr) return false;
        const auto settled = [active] {
            const auto state = nm_active_connection_get_state(active);
            return state == NM_ACTIVE_CONNECTION_STATE_ACTIVATED || state == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED;
        };
        call.RunUntil(settled, kActivationTimeoutMs);
        const bool running = nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
        g_object_unref(active);
        return running;
    }

    bool Stop() override {
        Call call;
        NMClient* client = call.Client();
        if (client == nullptr) return false;
        NMRemoteConnection* profile = HotspotProfile(client);
        NMActiveConnection* active =
            profile ? ActiveHotspot(client, nm_connection_get_uuid(NM_CONNECTION(profile))) : nullptr;
        if (active == nullptr) return true;
        GAsyncResult* result = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            nm_client_deactivate_connection_async(client, active, nullptr, done, data);
        });
        if (result == nullptr) return false;
        GError* error = nullptr;
        const bool stopped = nm_client_deactivate_connection_finish(client, result, &error);
        g_object_unref(result);
        if (error) g_error_free(error);
        return stopped;
    }
};

}  // namespace

std::unique_ptr<WifiBackend> MakeNetworkManagerWifi() {
    return std::make_unique<NetworkManagerWifi>();
}

}  // namespace tessel::wifi
