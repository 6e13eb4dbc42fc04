// placeholder: shared test helpers come with the headless driver
