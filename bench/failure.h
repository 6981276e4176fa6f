// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

// The benchmark cannot go on. Thrown rather than exiting on the spot, so that the guards on the
// stack end the servers and programs it started before main() reports it.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The command line is wrong: main() prints the usage and exits with status 2.
class UsageError : public Failure
{
public:
    using Failure::Failure;
};
