#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, run and test Jorv Studio.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential clang-14 lld-14 cmake ninja-build ccache pkg-config git
  # JUCE and what its Linux modules link against
  juce-modules-source
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxrender-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
  libgl-dev zlib1g-dev libpng-dev libjpeg-dev
  # audio codecs (Debian's JUCE has its bundled copies stripped)
  libflac-dev libvorbis-dev libogg-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # DSP
  libfftw3-dev librubberband-dev rubberband-cli
  # JSON documents (settings files, analysis records)
  nlohmann-json3-dev
  # fonts, headless display, screenshots, dummy audio server
  fonts-dejavu-core xvfb x11-utils imagemagick jackd2 xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
  echo "setup: installing ${#missing[*]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to enable realtime scheduling; the answer does not matter here.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
