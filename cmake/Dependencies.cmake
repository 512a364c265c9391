# Third-party libraries, all from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Local-network announcements of the phone link (the Avahi daemon's client).
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
# Boost.Beast for the web sockets of the unwind watch: header-only, in the system's include
# folder, so it is only looked for (its imported target would add a definition to every
# source of the build).
find_package(Boost 1.74 REQUIRED)

# Everything a core module may use.
add_library(qx_thirdparty INTERFACE)
target_link_libraries(qx_thirdparty INTERFACE
  nlohmann_json::nlohmann_json CURL::libcurl OpenSSL::SSL OpenSSL::Crypto fmt::fmt
  PkgConfig::ICU PkgConfig::SECP256K1 PkgConfig::LIBSECRET PkgConfig::AVAHI Threads::Threads)

# The heap allocator of every program: jemalloc in place of the C library's malloc. A review
# hands out and frees millions of small blocks from several threads; with jemalloc a warm
# 10,000-trade review takes about a third less time and no more memory. The sanitizers bring a
# heap of their own, so the sanitized build keeps the C library's (the fuzz targets are a
# project of their own and keep it too).
if(QX_SANITIZE)
  set(QX_JEMALLOC_DEFAULT OFF)
else()
  set(QX_JEMALLOC_DEFAULT ON)
endif()
option(QX_JEMALLOC "Link every program with jemalloc" ${QX_JEMALLOC_DEFAULT})
if(QX_JEMALLOC)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
  target_link_libraries(qx_thirdparty INTERFACE PkgConfig::JEMALLOC)
  target_compile_definitions(qx_thirdparty INTERFACE QX_JEMALLOC=1)
endif()

if(QX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
