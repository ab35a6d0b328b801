// The classifier's own runtime on raw images, as the reference of our
// inference: node reference.mjs <image.rgb>... prints one line of JSON per
// image, {"image": path, "probabilities": [five numbers]}, in the classes'
// order. An image file is its width and height (unsigned 32-bit, little
// endian) followed by its pixels' red, green and blue bytes, row by row.
import * as tf from "@tensorflow/tfjs";
import { load } from "nsfwjs/core";
import { MobileNetV2Model } from "nsfwjs/models/mobilenet_v2";
import fs from "node:fs";

// The pure JavaScript backend: no native binary, the same on every machine.
await tf.setBackend("cpu");
// The package greets on standard output; the output here is the results alone.
console.info = () => {};
const model = await load("MobileNetV2", { modelDefinitions: [MobileNetV2Model] });
const timings = process.env.CLASSIFIER_TIMINGS === "1";

for (const path of process.argv.slice(2)) {
  const bytes = fs.readFileSync(path);
  const width = bytes.readUInt32LE(0);
  const height = bytes.readUInt32LE(4);
  if (bytes.length !== 8 + width * height * 3) throw new Error(`${path}: ${bytes.length} bytes for ${width}×${height}`);
  const started = process.hrtime.bigint();
  const pixels = tf.tensor3d(new Int32Array(bytes.subarray(8)), [height, width, 3], "int32");
  const output = model.infer(pixels);
  const probabilities = Array.from(await output.data());
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  output.dispose();
  pixels.dispose();
  const line = { image: path, probabilities };
  if (timings) line.milliseconds = milliseconds;
  console.log(JSON.stringify(line));
}
