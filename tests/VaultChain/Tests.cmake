# Starts a local EVM chain from tools/chain (installed by scripts/setup) and runs the vault on it.
qx_test_labels(VaultChain io)
qx_test_cost(VaultChain 30)
target_link_libraries(test_VaultChain PRIVATE QuarvenixSigner)
