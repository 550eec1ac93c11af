/*
 * Shrinking is not built: ShrinkHpfs refuses every request with kNotSupported.
 */
#include "engine/hpfs_shrink.h"

#include "engine/result_codes.h"

int ShrinkHpfs(pi*, uint32_t, HpfsVolumeState&) { return kNotSupported; }
