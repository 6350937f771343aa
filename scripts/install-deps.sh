# Sourced by test.sh and run.sh: installs the Debian packages the build, the program and the
# tests need. Quiet and quick when everything is there already.
quorvane_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  lib3ds-dev libassimp-dev
  nlohmann-json3-dev libcli11-dev libpng-dev
  xvfb xauth
)
quorvane_missing=()
for p in "${quorvane_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || quorvane_missing+=("$p")
done
if [ ${#quorvane_missing[@]} -gt 0 ]; then
  echo "Installing: ${quorvane_missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${quorvane_missing[@]}" > /dev/null
fi

# The farm's tests run against a one-node Slurm cluster on this machine (scripts/local-slurm.sh).
# test.sh calls this; without these packages the cluster tests skip and say why.
quorvane_install_cluster_packages() {
  local packages=(slurmctld slurmd slurm-client munge) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" > /dev/null; } || echo "Could not install ${missing[*]}: the cluster tests will skip"
}
