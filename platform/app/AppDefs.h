#pragma once
// Command codes that the kit itself sends or understands.

#include <cstdint>

enum : uint32_t {
  B_ABOUT_REQUESTED = '_ABR',
  B_ARGV_RECEIVED = '_ARG',
  B_CANCEL = '_CNC',
  B_QUIT_REQUESTED = '_QRQ',
  B_READY_TO_RUN = '_RTR',
  B_REFS_RECEIVED = '_RRC',
  B_SIMPLE_DATA = 'DATA',
  B_NO_REPLY = '_NRP',
};

// Capacity of a looper's queue unless its constructor names another.
constexpr int32_t B_LOOPER_PORT_DEFAULT_CAPACITY = 200;
