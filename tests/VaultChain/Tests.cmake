# Starts a local EVM chain from tools/chain (installed by scripts/setup) and runs the vault on
# it, and the tool that makes a vault as a program of its own.
qx_test_labels(VaultChain io)
qx_test_cost(VaultChain 50)
target_link_libraries(test_VaultChain PRIVATE QuarvenixSigner)
add_dependencies(test_VaultChain quarvenix-cli)
target_compile_definitions(test_VaultChain PRIVATE QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>")
