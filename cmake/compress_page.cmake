# cmake -DPAGE=file -P compress_page.cmake: writes PAGE.gz beside it.
file(ARCHIVE_CREATE OUTPUT ${PAGE}.gz PATHS ${PAGE} FORMAT raw COMPRESSION GZip)
