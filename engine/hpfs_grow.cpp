/*
 * Growing is not built: GrowHpfs refuses every request with kNotSupported.
 */
#include "engine/hpfs_grow.h"

#include "engine/result_codes.h"

int GrowHpfs(pi*, uint32_t, HpfsVolumeState&) { return kNotSupported; }
