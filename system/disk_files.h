// The files of the real file system, for `main`: the database is opened only if it is a
// regular file, and no export writes over it, by whatever name, link or stream it is reached.
#pragma once

#include "bitmap/files.h"

namespace framix {

session_files disk_files();

}  // namespace framix
