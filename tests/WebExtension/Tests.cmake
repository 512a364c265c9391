# The web-extension front end over the core's request handler, its requests side by side.
target_link_libraries(test_WebExtension PRIVATE QuarvenixWebExtension)
