# Sourced by the build scripts: compiles through ccache when it is installed (tools/install-deps.sh installs
# it), keyed on paths relative to the checkout, so that another clone of the same sources reuses the objects.
BW_CMAKE_LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_NOHASHDIR=1
    BW_CMAKE_LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
