# Compiles the library to WebAssembly with clang's wasm32-wasi target and
# Debian's wasi-libc (wasi-libc, libc++-14-dev-wasm32, lld-14,
# libclang-rt-14-dev-wasm32), for the JavaScript package in js/.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# wasi-libc's headers and libraries sit in /usr's multiarch folders.
set(CMAKE_SYSROOT /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
