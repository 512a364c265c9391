# Starts a local EVM chain from tools/chain (installed by scripts/setup) and runs the vault on
# it, and the tool that makes a vault as a program of its own.
qx_test_labels(VaultChain io)
# Two shards, each starting its own chain: the attacks wait out the exit window on the chain's
# clock, so the suite is long on a small machine.
qx_test_shards(VaultChain 2)
qx_test_cost(VaultChain 35)
target_link_libraries(test_VaultChain PRIVATE QuarvenixSigner)
add_dependencies(test_VaultChain quarvenix-cli)
target_compile_definitions(test_VaultChain PRIVATE QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>")
