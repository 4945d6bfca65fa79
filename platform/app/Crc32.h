#pragma once
// CRC-32 (the polynomial of zip and PNG) over a byte range, for the flattened message format and
// the packed attribute record.

#include <cstddef>
#include <cstdint>

uint32_t crc32_of(const void* data, size_t size, uint32_t crc = 0);
