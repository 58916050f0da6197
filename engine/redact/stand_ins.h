#pragma once
// The stand-ins of one run: each original (a name or an address) gets one stand-in of its own
// form the first time it is met and keeps it for the whole run, so that an engineer can follow
// one user or host through every file. Names are compared without regard to case.
//   computer "PC042" -> "host-1", user "jsmith" -> "user-1", domain "corp.local" -> "domain-1",
//   a word of the word list -> "word-1", "10.1.2.3" -> "192.0.2.3" (one /24 stays one /24),
//   "fe80::21a:2bff:fe3c:4d5e" -> "fe80::1", "2a01:1:2:3::5" -> "2001:db8:1::1",
//   "00-1A-2B-3C-4D-5E" -> "02-00-00-00-00-01", "j.smith@corp.local" -> "user-2@domain-1.example"
// Safe to use from several threads.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/redact/addresses.h"

namespace zep::redact {

enum class NameKind { Host, User, Domain, Word };

class StandIns {
public:
    struct Entry {
        std::string standIn;
        std::string original;
    };

    // The stand-in of a name, made when the name is new.
    std::string name(NameKind kind, std::string_view original);
    // The stand-in of an address of the kind given (as findAddresses found it).
    std::string address(AddressKind kind, std::string_view original);
    // Every stand-in given so far with its original, in the order they were made.
    std::vector<Entry> entries() const;
    // The key as a text for people (UTF-8): a heading line, then "stand-in<TAB>original" lines.
    std::string keyText() const;

private:
    std::string nameLocked(NameKind kind, std::string_view original);
    std::string ipv4Locked(std::string_view original);
    std::string ipv6Locked(std::string_view original);
    std::string macLocked(std::string_view original);
    std::string emailLocked(std::string_view original);
    void record(const std::string& key, const std::string& standIn, std::string_view original);

    mutable std::mutex lock_;
    std::unordered_map<std::string, std::string> byKey_;  // kind-tagged key -> stand-in
    std::vector<Entry> entries_;
    unsigned counters_[4] = {};
    std::map<uint32_t, unsigned> ipv4Networks_;                  // original /24 -> its number
    std::map<std::array<uint8_t, 8>, unsigned> ipv6Networks_;   // original /64 -> its number
    std::map<std::array<uint8_t, 8>, unsigned> ipv6Hosts_;      // per stand-in network: hosts given
    unsigned linkLocalHosts_ = 0;
    unsigned macs_ = 0;
};

// The /24 network of stand-in number n (from 0): the three documentation networks, then the
// benchmarking range 198.18.0.0/15, then the shared address range 100.64.0.0/10.
std::string ipv4NetworkStandIn(unsigned n);

}  // namespace zep::redact
