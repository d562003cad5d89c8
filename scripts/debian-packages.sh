# Sourced by the set-up scripts: installs the Debian packages that are not installed yet.
# Only what is missing goes to apt-get (installing an installed package again could upgrade it);
# apt's lists are refreshed once per run, and only when something is missing.
install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Faltan paquetes (ejecute como root): ${missing[*]}" >&2
    exit 1
  fi
  case " ${missing[*]}" in
    *:i386\ *|*:i386) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  if [ -z "${apt_lists_updated:-}" ]; then
    apt-get -o DPkg::Lock::Timeout=600 update
    apt_lists_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}
