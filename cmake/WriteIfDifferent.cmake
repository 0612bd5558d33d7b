# Writes a generated file only when its text differs from what is there, so
# that configuring again compiles nothing again.
function(velka_write_if_different path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()
