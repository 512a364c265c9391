qx_test_labels(Solana io)
# The core modules link one another in a cycle; let the linker pass over it often enough.
set_property(TARGET qx_Solana PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
