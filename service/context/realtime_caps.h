#pragma once

#include <cstddef>

namespace brimvale::cloud {

// What one user's realtime traffic may take, whether it comes through a
// socket or through the HTTP broadcast (the client's fallback while its
// channel is down): the interface holds one hand-over channel at a time.
//
// Channels one socket may join; the HTTP broadcast takes as many topics in
// one request.
constexpr std::size_t max_channels_per_socket = 10;
// Messages per second a socket may send, and a user through the HTTP
// broadcast, with a burst allowance that lets a whole hand-over through at
// once (the receiver takes up to 2000 chunks).
constexpr double messages_per_second = 100;
constexpr double message_burst = 2500;
// Messages in one HTTP broadcast request: a second's worth.
constexpr std::size_t max_messages_per_request = 100;

}  // namespace brimvale::cloud
