// Fake renderers for the discovery tests, on a thread of their own inside the test network: SSDP
// NOTIFY announcements sent to the multicast group on the test link, and a tiny HTTP server that
// answers their descriptions (and their control URLs). Some devices may answer without end. All
// of it is bounded in count and time and stops by itself; the destructor stops it at once.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace cast_test {

class FakeDevices {
public:
    struct Options {
        int count = 1;               // devices announced
        int announceEveryMs = 2000;  // each device announced again this often
        int lifetimeMs = 15000;      // everything stops after this
        int endlessDescription = -1; // the device that answers its description without end
        int stalledDescription = -1; // the device that starts its description and goes silent
        bool endlessReplies = false; // every action is answered without end
        std::uint64_t endlessCap = std::uint64_t(768) << 20; // a run that fails stays bounded
        // Once flood() is called, this device also announces floodMessages new USNs under its
        // own UDN (".../MediaRenderer-x<n>:1"), floodPerSecond of them a second, each with a new
        // description address when floodLocations.
        int floodDevice = -1;
        int floodMessages = 4000;
        int floodPerSecond = 500;
        bool floodLocations = false;
        // Or the flood is of its own USN, ssdp:byebye and ssdp:alive in turn.
        bool floodByebyes = false;
        // Or, with floodByebyes, of this many devices of their own (numbered after the `count`
        // regular ones, each with its description): all of them alive in turn, then all of them
        // byebye, and so on.
        int floodCrowd = 0;
        // This device can move (announce a new description address) and say byebye.
        int movingDevice = -1;
    };

    explicit FakeDevices(const Options& options);
    ~FakeDevices();
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    bool started() const { return m_listen >= 0 && m_udp >= 0; }
    static QString nameOf(int index);

    void flood() { m_flooding = true; }
    // From now on the moving device's description is at another address.
    void move() { m_moved = true; }
    // The moving device says byebye once.
    void byebye() { ++m_byebyes; }
    int byebyesSent() const { return m_byebyesSent; }
    int floodSent() const { return m_floodSent; }
    bool floodDone() const { return m_floodSent >= m_options.floodMessages; }

    int descriptionsServed() const { return m_descriptions; }
    // Those of one device (of the crowd too).
    int descriptionsOf(int index) const { return m_descriptionsOf.at(std::size_t(index)); }
    // Regular announcements (ssdp:alive) sent for one device so far, the flood left out.
    int announcementsOf(int index) const { return m_announcementsOf.at(std::size_t(index)); }
    int actionsAnswered() const { return m_actions; }
    int connectionsAccepted() const { return m_connections; }
    // Endless (or stalled) descriptions sent on a connection that had answered a request before.
    int endlessOnKeptConnections() const { return m_endlessOnKept; }
    // Endless (or stalled) answers that ended because the peer stopped them (not at our cap).
    int endlessCut() const { return m_endlessCut; }
    // The most bytes one endless answer got written before it ended.
    std::uint64_t mostEndlessBytes() const { return m_mostEndless; }
    // CPU time this thread used, so a test can leave it out of the program's.
    double threadCpuSeconds() const;

private:
    void run();

    Options m_options;
    int m_listen = -1;
    int m_udp = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_flooding{false};
    std::atomic<bool> m_moved{false};
    std::atomic<int> m_byebyes{0};
    std::atomic<int> m_byebyesSent{0};
    std::atomic<int> m_floodSent{0};
    std::atomic<int> m_descriptions{0};
    std::vector<std::atomic<int>> m_descriptionsOf;
    std::vector<std::atomic<int>> m_announcementsOf;
    std::atomic<int> m_actions{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_endlessCut{0};
    std::atomic<int> m_endlessOnKept{0};
    std::atomic<std::uint64_t> m_mostEndless{0};
    std::thread m_thread;
};

// Peak resident growth of this process from the moment it is made (the kernel's high-water mark
// is reset then).
class PeakGrowth {
public:
    PeakGrowth();
    std::int64_t bytes() const;

private:
    std::int64_t m_base = 0;
};

// CPU time of the whole process, in seconds.
double processCpuSeconds();

// Counts the resources that GSSDP's browsers in this process newly store (each emission of
// "resource-available", whoever stops it later), from the moment it is made.
class StoredResources {
public:
    StoredResources();
    ~StoredResources();
    StoredResources(const StoredResources&) = delete;
    StoredResources& operator=(const StoredResources&) = delete;
    int count() const { return m_count; }

private:
    unsigned m_signal = 0;
    unsigned long m_hook = 0;
    int m_count = 0;
};

} // namespace cast_test
