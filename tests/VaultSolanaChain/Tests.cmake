# Starts a local Solana runtime from tools/chain (installed by scripts/setup) and runs the vault
# program on it through the Solana client, with the suite's own venues, and the tool that deploys
# the program and makes a vault as a program of its own; the attacks on the vault's exits move
# the runtime's clock through many windows, so the suite runs in two halves side by side.
qx_test_labels(VaultSolanaChain io)
qx_test_shards(VaultSolanaChain 2)
qx_test_cost(VaultSolanaChain 12)
target_link_libraries(test_VaultSolanaChain PRIVATE QuarvenixSigner)
if(TARGET solana_programs)
  add_dependencies(test_VaultSolanaChain solana_programs)
endif()
add_dependencies(test_VaultSolanaChain quarvenix-cli)
target_compile_definitions(test_VaultSolanaChain PRIVATE QX_SOLANA_VENUES="${QX_SOLANA_DIR}/venues.so"
                                                         QX_CLI_PROGRAM="$<TARGET_FILE:quarvenix-cli>")
