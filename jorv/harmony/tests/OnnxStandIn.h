// Writes small ONNX models for the tests, protobuf field by field, so a model path can be
// run under ONNX Runtime without carrying any weights: logits = frames × weights + bias.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jorv::harmony::test {

class Proto {
public:
    Proto& varint(int field, std::uint64_t value)
    {
        key(field, 0);
        raw(value);
        return *this;
    }
    Proto& bytes(int field, const std::string& value)
    {
        key(field, 2);
        raw(value.size());
        out_ += value;
        return *this;
    }
    Proto& message(int field, const Proto& inner) { return bytes(field, inner.out_); }
    Proto& floats(int field, const std::vector<float>& values)
    {
        std::string packed(values.size() * sizeof(float), '\0');
        std::memcpy(packed.data(), values.data(), packed.size());
        return bytes(field, packed);
    }
    const std::string& str() const { return out_; }

private:
    void key(int field, int wire) { raw(static_cast<std::uint64_t>(field) << 3 | static_cast<std::uint64_t>(wire)); }
    void raw(std::uint64_t v)
    {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    std::string out_;
};

// A float tensor type whose dimensions are names (dim_param) or sizes (dim_value).
inline Proto floatType(const std::vector<std::string>& dims)
{
    Proto shape;
    for (const std::string& d : dims) {
        Proto dim;
        if (!d.empty() && d[0] >= '0' && d[0] <= '9')
            dim.varint(1, std::stoull(d));
        else
            dim.bytes(2, d);
        shape.message(1, dim);
    }
    Proto tensor;
    tensor.varint(1, 1).message(2, shape); // FLOAT
    Proto type;
    type.message(1, tensor);
    return type;
}

inline Proto valueInfo(const std::string& name, const std::vector<std::string>& dims)
{
    Proto v;
    v.bytes(1, name).message(2, floatType(dims));
    return v;
}

inline Proto floatTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& data)
{
    Proto t;
    for (const std::int64_t d : dims)
        t.varint(1, static_cast<std::uint64_t>(d));
    t.varint(2, 1).bytes(8, name).floats(9, data); // FLOAT, name, raw data
    return t;
}

inline Proto node(const std::string& op, const std::vector<std::string>& inputs, const std::string& output)
{
    Proto n;
    for (const std::string& i : inputs)
        n.bytes(1, i);
    n.bytes(2, output).bytes(3, op + "_" + output).bytes(4, op);
    return n;
}

// A pitch model stand-in: input "frames" [n, 1024], output "logits" [n, 360] =
// frames × weights (1024 × 360, row-major) + bias (360).
inline std::string pitchStandIn(const std::vector<float>& weights, const std::vector<float>& bias)
{
    Proto graph;
    graph.message(1, node("MatMul", {"frames", "weights"}, "product"))
        .message(1, node("Add", {"product", "bias"}, "logits"))
        .bytes(2, "pitch-stand-in")
        .message(5, floatTensor("weights", {1024, 360}, weights))
        .message(5, floatTensor("bias", {360}, bias))
        .message(11, valueInfo("frames", {"n", "1024"}))
        .message(12, valueInfo("logits", {"n", "360"}));
    Proto opset;
    opset.bytes(1, "").varint(2, 13);
    Proto model;
    model.varint(1, 8).bytes(2, "jorv-tests").message(7, graph).message(8, opset);
    return model.str();
}

} // namespace jorv::harmony::test
