# The installed layout that the programs themselves need to know: the package's name and the folder of
# the web-process extension. cmake/install.cmake puts the files there.
include(GNUInstallDirs)
set(veltro_package veltro-desktop)
# The multiarch folder where the system has one: a module directly under lib/ would make the package
# run ldconfig for a library nobody links against.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(veltro_extension_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/${veltro_package})
else()
  set(veltro_extension_dir lib/${veltro_package})
endif()
