// Sector transfers of the HPFS code through a partition handle. Runs are split so that no single request
// passes kHpfsTransferSects, whatever the caller asks for.
#pragma once

#include <cstdint>

constexpr uint32_t kHpfsTransferSects = 1024;

int HpfsRead(int handle, uint32_t first, uint32_t count, uint8_t* buffer);
int HpfsWrite(int handle, uint32_t first, uint32_t count, const uint8_t* buffer);
