# Copies the finished library into the engine cache, atomically (copy, then rename).
# cmake -DLIB=... -DDIR=... -P
file(MAKE_DIRECTORY "${DIR}")
string(RANDOM LENGTH 12 tag)
set(tmp "${DIR}/.libpdfium.so.${tag}")
file(COPY_FILE "${LIB}" "${tmp}")
file(RENAME "${tmp}" "${DIR}/libpdfium.so")
