# The warnings every target of ours is built with, whatever the preset or
# the command line: q24_layer applies them, so each target that declares its
# layer has them. Headers from outside the tree (GoogleTest, Google
# Benchmark) come in as system headers through their imported targets, and
# their warnings don't count.
set(Q24_WARNINGS
    -Wall -Wextra -Werror
    -Wshadow -Wformat=2 -Wundef -Wpedantic
    -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
    -Wold-style-cast -Wcast-align -Wextra-semi -Wmissing-declarations
    -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>)

function(q24_warnings target)
  target_compile_options(${target} PRIVATE ${Q24_WARNINGS})
endfunction()
