# The web-extension front end over the core's request handler, its requests side by side; its
# review object reads over the fixture server.
qx_test_labels(WebExtension io)
target_link_libraries(test_WebExtension PRIVATE QuarvenixWebExtension)
