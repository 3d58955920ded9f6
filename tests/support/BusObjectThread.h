#pragma once
// A D-Bus object of the test's own, served from a thread of the test: the stand-in for a system
// service (logind, a power-profiles daemon) on a PrivateBus. Its callbacks run on that thread.
#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tessel::test {

class BusObjectThread {
public:
    /// Connects to the bus at `address`, exports `vtable` (its callbacks get `data`) at `path` as
    /// `interface`, owns `name`, and serves calls until destroyed. `vtable` must outlive the
    /// object. A failure to start is a test failure.
    BusObjectThread(const std::string& address, const char* name, const char* path, const char* interface,
                    const sd_bus_vtable* vtable, void* data) {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, &m_slot, path, interface, vtable, data) < 0 ||
            sd_bus_request_name(m_bus, name, 0) < 0) {
            ADD_FAILURE() << "fake " << name << " could not start on " << address;
            return;
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                while (sd_bus_process(m_bus, nullptr) > 0) {}
                sd_bus_wait(m_bus, 100'000);
            }
        });
    }
    ~BusObjectThread() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        sd_bus_slot_unref(m_slot);
        sd_bus_flush_close_unref(m_bus);
    }
    BusObjectThread(const BusObjectThread&) = delete;
    BusObjectThread& operator=(const BusObjectThread&) = delete;

private:
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace tessel::test
