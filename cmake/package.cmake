# The Debian package: `cpack -G DEB` in a build tree (scripts/package does it for a release build). The
# dependencies come from the binaries through dpkg-shlibdeps, beside the sandbox's programs named below;
# the desktop database, icon cache and AppStream triggers of the system packages register the entry and
# icons, so there are no maintainer scripts of our own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${veltro_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltro)
set(CPACK_PACKAGE_CONTACT "Veltro desktop team <desktop@${VELTRO_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the Veltro meeting application")
set(CPACK_PACKAGE_DESCRIPTION "Veltro desktop opens the hosted Veltro application in a window of its own and
records the microphone and, on request, what the computer plays into one
WAV file; it notices calls, reminds the user to record them and uploads the
recording to the Veltro service. veltro-cli runs the same commands from the
command line.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VELTRO_DOMAIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# WebKit runs its web processes through these two programs once the sandbox is on; they are not
# libraries, so dpkg-shlibdeps cannot find them. The libraries' dependencies are appended to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Recording needs a sound server that speaks the PulseAudio protocol; spell checking a dictionary (any
# hunspell one does; American English is the one every Debian desktop can install).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
