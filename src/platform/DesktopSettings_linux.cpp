/*
 * Implements the desktop settings through GIO. Every call first runs Open, which checks that a
 * backend keeping values exists and that the schema is installed, has the key and has a fixed
 * path, and only then creates the GSettings object. Owned pairs each GIO handle with its matching
 * unref, so an Opened bundle frees its schema, key and settings when it goes out of scope. Reads
 * print the GVariant as text, and writes parse the text against the key's type and range check it
 * before setting and syncing.
 */
#include "platform/DesktopSettings.h"

#include <memory>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

namespace tessel::platform {
namespace {

// Each overload picks the matching GIO release function by pointer type; unique_ptr never calls it
// for null.
struct Unref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
    void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
    void operator()(GSettings* settings) const { g_object_unref(settings); }
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

struct Opened {
    Owned<GSettingsSchema> schema;
    Owned<GSettingsSchemaKey> key;
    Owned<GSettings> settings;
};

// Without dconf (and without GSETTINGS_BACKEND) GIO keeps settings in memory only: a value set
// there is gone when the program ends, so such settings count as not there.
bool BackendKeepsValues() {
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool keeps = backend != nullptr && std::string_view(G_OBJECT_TYPE_NAME(backend)) != "GMemorySettingsBackend";
    // The default backend comes back as a new reference, which is dropped here once the type has
    // been checked.
    if (backend != nullptr) g_object_unref(backend);
    return keeps;
}

// GIO aborts on an unknown schema or key, so both are looked up first.
std::optional<Opened> Open(std::string_view schemaId, std::string_view keyName) {
    if (!BackendKeepsValues()) return std::nullopt;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return std::nullopt;
    const std::string schemaText(schemaId);
    const std::string keyText(keyName);
    // TRUE also searches the parent sources of the default source.
    Owned<GSettingsSchema> schema(g_settings_schema_source_lookup(source, schemaText.c_str(), TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), keyText.c_str())) return std::nullopt;
    // A relocatable schema has no path of its own and cannot be opened without one.
    if (g_settings_schema_get_path(schema.get()) == nullptr) return std::nullopt;
    Opened opened;
    opened.key.reset(g_settings_schema_get_key(schema.get(), keyText.c_str()));
    // The null backend and path mean the session's default backend and the schema's own path,
    // which is why a schema without a path is refused above.
    opened.settings.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
    opened.schema = std::move(schema);
    return opened;
}

std::string Print(GVariant* value) {
    // The text is parsed back against the key's own type in WriteDesktopSetting, so type
    // annotations are not requested here.
    gchar* text = g_variant_print(value, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

}  // namespace

bool DesktopSettingExists(std::string_view schema, std::string_view key) {
    return Open(schema, key).has_value();
}

std::optional<std::string> ReadDesktopSetting(std::string_view schema, std::string_view key) {
    const std::optional<Opened> opened = Open(schema, key);
    if (!opened) return std::nullopt;
    const std::string keyText(key);
    // A null result means the key follows its default, so nothing is returned rather than the
    // default.
    Owned<GVariant> value(g_settings_get_user_value(opened->settings.get(), keyText.c_str()));
    if (!value) return std::nullopt;
    return Print(value.get());
}

std::optional<std::string> EffectiveDesktopSetting(std::string_view schema, std::string_view key) {
    const std::optional<Opened> opened = Open(schema, key);
    if (!opened) return std::nullopt;
    const std::string keyText(key);
    Owned<GVariant> value(g_settings_get_value(opened->settings.get(), keyText.c_str()));
    if (!value) return std::nullopt;
    return Print(value.get());
}

bool WriteDesktopSetting(std::string_view schema, std::string_view key, const std::optional<std::string>& value) {
    const std::optional<Opened> opened = Open(schema, key);
    if (!opened) return false;
    const std::string keyText(key);
    if (!g_settings_is_writable(opened->settings.get(), keyText.c_str())) return false;
    if (!value) {
        // Resetting removes the user's value and always counts as success once the key is
        // writable.
        g_settings_reset(opened->settings.get(), keyText.c_str());
        // Sync flushes pending writes, so the change has reached the backend before the call
        // returns.
        g_settings_sync();
        return true;
    }
    const GVariantType* type = g_settings_schema_key_get_value_type(opened->key.get());
    GError* error = nullptr;
    Owned<GVariant> parsed(g_variant_parse(type, value->c_str(), nullptr, nullptr, &error));
    // A failed parse is detected by parsed being null; the error only needs freeing.
    if (error != nullptr) g_error_free(error);
    // The range check lets a value outside the key's range or choices end in false before it is
    // handed to g_settings_set_value.
    if (!parsed || !g_settings_schema_key_range_check(opened->key.get(), parsed.get())) return false;
    g_variant_ref_sink(parsed.get());
    // False when the backend refuses the value; sync still runs.
    const bool written = g_settings_set_value(opened->settings.get(), keyText.c_str(), parsed.get());
    g_settings_sync();
    return written;
}

}  // namespace tessel::platform
