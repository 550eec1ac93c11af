/*
 * Resolves the selection numbers to a record afresh on each call through GetPartitionRow.
 */
#include "frontend/selection.h"

#include "frontend/partition_rows.h"

uint16_t CurrentDisk = 0;
uint16_t CurrentPartition = 0;

pi* SelectedPartition() {
  pi* p = nullptr;
  if (GetPartitionRow(CurrentDisk, CurrentPartition, &p, nullptr) != 0) return nullptr;
  return p;
}
