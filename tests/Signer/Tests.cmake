qx_test_labels(Signer io)
target_link_libraries(test_Signer PRIVATE QuarvenixSigner)
