# The part of ZIRL that Q24ROM links too: the board and chipset access, the
# address and size rules, the image store and the output helpers. Its layer
# (flash_shared in cmake/layers.cmake) shows only these headers.
set(Q24_FLASH_SHARED_SOURCES
    ${PROJECT_SOURCE_DIR}/flash/board_access.cpp
    ${PROJECT_SOURCE_DIR}/flash/image_store.cpp
    ${PROJECT_SOURCE_DIR}/flash/run_output.cpp
    ${PROJECT_SOURCE_DIR}/flash/target_rules.cpp)
set(Q24_FLASH_SHARED_HEADERS
    flash/board_access.h
    flash/image_store.h
    flash/run_output.h
    flash/shared_messages.h
    flash/target_rules.h)
