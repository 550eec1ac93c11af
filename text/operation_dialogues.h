// The dialogues behind the menu letters that change a partition. Each works on the partition named by
// CurrentDisk and CurrentPartition and answers its last result code.
#pragma once

int RunResize();
int RunResizeLeft();
int RunMove();
int RunConvert();
