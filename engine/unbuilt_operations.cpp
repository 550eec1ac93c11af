// Operations this engine does not carry yet answer "not supported"; each moves to its own file when built.
#include "engine/conversion.h"
#include "engine/hpfs_resize.h"
#include "engine/result_codes.h"
#include "engine/table_edit.h"

int ResizeHpfs(pi*, uint32_t) { return kNotSupported; }
