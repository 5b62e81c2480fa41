Inflow to the valley head
inflow
4 seconds
0.0 0
0.04 400
0.02 1200
0.0 2400
