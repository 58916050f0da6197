#pragma once
// Network addresses and e-mail addresses in text, found by their form:
//   IPv4 "10.1.2.3", IPv6 "fe80::21a:2bff:fe3c:4d5e" (with an IPv4 tail "::ffff:10.1.2.3"),
//   MAC "00-1A-2B-3C-4D-5E" or "00:1a:2b:3c:4d:5e" (and the MAC that ends a longer run of
//   pairs, as in a DHCPv6 client identifier), e-mail "j.smith@corp.example.com".
// Addresses that name no computer are not found: loopback, unspecified, multicast, broadcast,
// the reserved IPv4 range 240/4, IPv4 network masks ("255.255.255.0") and the all-zero and
// all-one MAC addresses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zep::redact {

enum class AddressKind { Ipv4, Ipv6, Mac, Email };

struct AddressMatch {
    size_t begin = 0;
    size_t end = 0;  // one past the last byte
    AddressKind kind = AddressKind::Ipv4;
};

// The addresses in text, ordered by where they begin, none overlapping.
std::vector<AddressMatch> findAddresses(std::string_view text);

// Exact parsers of one whole address.
bool parseIpv4(std::string_view text, std::array<uint8_t, 4>& out);
bool parseIpv6(std::string_view text, std::array<uint8_t, 16>& out);

}  // namespace zep::redact
