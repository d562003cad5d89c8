// What an extraction's result means, as data: the libzip errors behind each result and the
// message each result shows (ShowZipError in extraction.h).
#pragma once

namespace deploy {

// The result code of one of libzip's errors (ZIP_ER_*); an error the table does not name is a
// damaged archive.
int ResultOfLibzipError(int zip_error);

}  // namespace deploy
