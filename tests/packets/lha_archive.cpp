#include "lha_archive.h"

#include <cstdint>

namespace {

// CRC-16 as the archive format uses it (polynomial 0xA001, reflected, starting at 0).
uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

void PutLe(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string MakeLhaArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string archive;
  for (const auto& [name, data] : members) {
    std::string header;  // from the method on; size and checksum go in front
    header += "-lh0-";
    PutLe(&header, static_cast<uint32_t>(data.size()), 4);  // packed size
    PutLe(&header, static_cast<uint32_t>(data.size()), 4);  // original size
    PutLe(&header, 0x2A6B0000, 4);                          // an MS-DOS time stamp
    header.push_back(0x20);                                 // file attribute: archive
    header.push_back(0);                                    // header level 0
    header.push_back(static_cast<char>(name.size()));
    header += name;
    PutLe(&header, Crc16(data), 2);
    unsigned sum = 0;
    for (unsigned char byte : header) sum += byte;
    archive.push_back(static_cast<char>(header.size()));
    archive.push_back(static_cast<char>(sum & 0xFF));
    archive += header;
    archive += data;
  }
  archive.push_back('\0');
  return archive;
}
