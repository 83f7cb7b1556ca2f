# Sourced by the scripts that fetch a Debian source package. apt_options DIR
# sets the array `options`: apt's options for a sources list of its own in
# DIR/apt, with a deb-src line for each suite a Debian package may come from
# (the release, its updates, security). The system's apt lists stay as they
# are.
apt_options() {
    local apt=$1/apt suite
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat >"$apt/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
SOURCES
    options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
}
