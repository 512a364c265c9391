// Placeholder translation unit for a module that holds headers only.
