# Run first by the install (and by the package's staging install): makes
# the folders of QRV_INSTALL_FOLDERS, under the prefix, that are not there
# yet, and opens each one it made to every user. CMake would make them
# through the installer's umask (root's is often 077), and no other user
# could then run the programs or load their modules. Folders already there
# are left as they are.
foreach(folder IN LISTS QRV_INSTALL_FOLDERS)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
  set(made "")
  while(NOT EXISTS "${path}")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  if(made)
    file(MAKE_DIRECTORY ${made})
    file(CHMOD ${made} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
