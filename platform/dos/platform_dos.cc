// Platform layer placeholder until the layer lands.
