#include "engine/partition_usage.h"

#include "engine/result_codes.h"

// Until the file-system readers exist every formatted partition counts as fully used.
int GetPartitionUsage(pi* p) {
  p->UsedSects = p->NumSects;
  p->FreeSects = 0;
  p->FileCount = 1;
  return kOk;
}
