// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The status an operation on a control returns.
namespace Runtime {

// Negative is failure, in the layout of a COM HRESULT (severity, facility, code).
using Status = qint32;

constexpr Status Ok = 0;
constexpr Status controlError(quint16 number) // FACILITY_CONTROL: the code is the error number
{
    return static_cast<Status>(0x800A0000u | number);
}
constexpr Status OutOfMemory = static_cast<Status>(0x8007000Eu); // E_OUTOFMEMORY
constexpr Status Failed = static_cast<Status>(0x80004005u);      // E_FAIL

} // namespace Runtime
