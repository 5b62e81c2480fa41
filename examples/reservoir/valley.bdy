Reservoir example: river inflow per metre of the west edge cell (m2/s; 25 m cell)
upstream
6 hours
0.2 0
0.2 1
2.4 3
0.8 6
0.3 10
0.2 12
