// SPDX-License-Identifier: MIT
#pragma once

#include <sys/socket.h>

#include <chrono>

// The start waits for nothing without a bound: every wait before the window takes a deadline.
using Deadline = std::chrono::steady_clock::time_point;

// Milliseconds left until `deadline`, for poll().
int msLeft(Deadline deadline);

// A stream socket connected to `address` by the deadline, non-blocking: -1 where nothing takes
// connections there, -2 where nothing did by then. A blocking connect() would wait as long as a
// local listener keeps its queue full, or a TCP one takes no connection.
int connectBy(const sockaddr *address, socklen_t size, Deadline deadline);
