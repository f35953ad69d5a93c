# tests: fullscreen
# The fullscreen kit's logic without X: mode choice and centring, drawing
# through a pitch, the waiting process's status with real children.
add_executable(test_fullscreen fullscreen/plan_test.cpp fullscreen/draw_test.cpp
  fullscreen/wait_test.cpp)
target_link_libraries(test_fullscreen PRIVATE ptc_fullscreen_logic GTest::gtest_main)
gtest_discover_tests(test_fullscreen)

# On the host: the refusals (Xvfb has no DGA; an unprivileged user; Xorg's
# dummy driver lists DGA but offers no frame buffer).
foreach(script refused_xvfb refused_unprivileged refused_dummy)
  add_test(NAME fullscreen_e2e_${script}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fullscreen/${script}.sh)
  set_tests_properties(fullscreen_e2e_${script} PROPERTIES ENVIRONMENT "${KELVRA_E2E_ENV}"
    TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# For real, inside a qemu VM with Xorg's vesa driver (root file system and
# kernel cached in ${CMAKE_BINARY_DIR}/vm). Plain build only: the sanitized
# programs would need their runtime in the VM, and one VM run is enough.
if(NOT KELVRA_SANITIZE)
  add_test(NAME fullscreen_vm COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fullscreen/vm_test.sh)
  set_tests_properties(fullscreen_vm PROPERTIES ENVIRONMENT "${KELVRA_E2E_ENV}"
    TIMEOUT 1500 SKIP_RETURN_CODE 77)
endif()
